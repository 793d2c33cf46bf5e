import { useState } from 'preact/hooks';
import { Icon } from '../icons';
import { PageHeading } from './page-heading';

// A demonstration only: nothing is generated or stored, the same sample key is shown each time.
const DEMO_KEY = 'pk-xh-console-sample-demo';

const clientKey = { label: 'Windows 客户端', masked: 'pk-xh-console...demo', time: '今天 14:02', state: '正常' };
const productionKey = { label: '生产环境', masked: 'pk-xh-prod...3qm8', time: '今天 13:48', state: '正常' };

export function Keys() {
  const [noticeKey, setNoticeKey] = useState<string | null>(null);
  const [created, setCreated] = useState(false);
  const rows = created ? [clientKey, productionKey] : [productionKey];

  const create = () => {
    setCreated(true);
    setNoticeKey(DEMO_KEY);
  };

  return (
    <div class="desktop-page">
      <PageHeading eyebrow="DEVELOPER ACCESS" title="API 密钥" summary="在服务端安全保存密钥，不要将完整密钥放入公开代码。">
        <button type="button" onClick={create}>
          <Icon name="key-round" size={15} />
          创建新密钥
        </button>
      </PageHeading>
      {noticeKey !== null && (
        <section class="key-notice">
          <Icon name="sparkles" size={18} />
          <div>
            <strong>{noticeKey}</strong>
            <p>请立即保存，关闭后无法再次查看完整密钥。</p>
          </div>
          <button type="button" onClick={() => setNoticeKey(null)}>
            已保存
          </button>
        </section>
      )}
      <section class="desktop-panel">
        <div class="desktop-panel-heading">
          <div>
            <span>{`${rows.length} 个有效密钥`}</span>
            <h2>密钥列表</h2>
          </div>
        </div>
        {rows.map((row) => (
          <div class="desktop-key-row" key={row.label}>
            <span class="key-icon">
              <Icon name="key-round" size={16} />
            </span>
            <div>
              <strong>{row.label}</strong>
              <code>{row.masked}</code>
            </div>
            <span>{row.time}</span>
            <em>{row.state}</em>
            <button type="button">停用</button>
          </div>
        ))}
      </section>
    </div>
  );
}
