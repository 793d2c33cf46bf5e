import { PageHeading } from './page-heading';
import { RecentCalls } from './recent-calls';

export function Wallet() {
  return (
    <div class="desktop-page">
      <PageHeading eyebrow="ACCOUNT" title="账户与余额" summary="充值成功后余额会自动到账，调用按实际用量扣费。">
        <button type="button">立即充值</button>
      </PageHeading>
      <div class="wallet-hero">
        <span>可用余额</span>
        <strong>¥128.60</strong>
        <small>冻结金额 ¥0.00</small>
        <div>
          <button type="button">微信支付</button>
          <button type="button">支付宝</button>
        </div>
      </div>
      <section class="desktop-panel">
        <div class="desktop-panel-heading">
          <div>
            <span>BILLING</span>
            <h2>近期账单</h2>
          </div>
        </div>
        <RecentCalls />
      </section>
    </div>
  );
}
