import { PageHeading } from './page-heading';
import { RecentCalls } from './recent-calls';

export function Logs() {
  return (
    <div class="desktop-page">
      <PageHeading eyebrow="USAGE" title="调用记录" summary="查看请求状态、响应时间与实际计费明细。">
        <button type="button">导出 CSV</button>
      </PageHeading>
      <section class="desktop-panel">
        <RecentCalls />
      </section>
    </div>
  );
}
