import { RecentCalls } from './recent-calls';

export function Logs() {
  return (
    <div class="desktop-page">
      <div class="desktop-heading">
        <div>
          <span>USAGE</span>
          <h1>调用记录</h1>
          <p>查看请求状态、响应时间与实际计费明细。</p>
        </div>
        <button type="button">导出 CSV</button>
      </div>
      <section class="desktop-panel">
        <RecentCalls />
      </section>
    </div>
  );
}
