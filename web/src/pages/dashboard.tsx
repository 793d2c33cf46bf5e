import { Icon, type IconName } from '../icons';
import { PageHeading } from './page-heading';
import { RecentCalls } from './recent-calls';

const metrics: readonly { icon: IconName; label: string; value: string; note: string; green: boolean }[] = [
  { icon: 'wallet-cards', label: '可用余额', value: '¥128.60', note: '本月已消费 ¥936.40', green: false },
  { icon: 'activity', label: '今日调用', value: '1,286', note: '较昨日 +18.4%', green: true },
  { icon: 'bot', label: '在线模型', value: '14', note: '4 个能力分类', green: false },
  { icon: 'sparkles', label: '成功率', value: '99.98%', note: '服务稳定', green: true },
];

const bars = [32, 48, 40, 62, 53, 75, 64, 88, 69, 95, 82, 100];
const axis = ['00:00', '06:00', '12:00', '18:00', '现在'];

export function Dashboard({ onSelect }: { onSelect: (page: 'models') => void }) {
  const openModels = () => onSelect('models');
  return (
    <div class="desktop-page">
      <PageHeading eyebrow="WELCOME BACK" title="下午好，岫禾用户" summary="你的 API 服务运行稳定，所有模型均可正常调用。">
        <button type="button" onClick={openModels}>
          <Icon name="sparkles" size={15} />
          探索模型
        </button>
      </PageHeading>
      <section class="desktop-metrics">
        {metrics.map((m) => (
          <article key={m.label}>
            <Icon name={m.icon} size={24} />
            <span>{m.label}</span>
            <strong>{m.value}</strong>
            <small class={m.green ? 'green' : undefined}>{m.note}</small>
          </article>
        ))}
      </section>
      <div class="desktop-dashboard-grid">
        <section class="desktop-panel">
          <div class="desktop-panel-heading">
            <div>
              <span>实时趋势</span>
              <h2>24 小时请求量</h2>
            </div>
            <strong>12,840</strong>
          </div>
          <div class="desktop-spark-bars">
            {bars.map((height, i) => (
              <i key={i} style={{ height: `${height}%` }}></i>
            ))}
          </div>
          <div class="desktop-axis">
            {axis.map((a) => (
              <span key={a}>{a}</span>
            ))}
          </div>
        </section>
        <section class="desktop-panel desktop-quick">
          <div class="desktop-panel-heading">
            <div>
              <span>快速开始</span>
              <h2>接入 API</h2>
            </div>
          </div>
          <code>
            {`curl ${__XIUHE_API_BASE_URL__}/v1/chat/completions`}
            <br />
            {'-H "Authorization: Bearer pk-xh-..."'}
          </code>
          <button type="button" onClick={openModels}>
            打开模型工作区
          </button>
        </section>
      </div>
      <section class="desktop-panel desktop-recent">
        <div class="desktop-panel-heading">
          <div>
            <span>最近 10 分钟</span>
            <h2>实时调用</h2>
          </div>
          <button type="button">查看全部</button>
        </div>
        <RecentCalls />
      </section>
    </div>
  );
}
