import { useState } from 'preact/hooks';
import { Brand } from './brand';
import type { ModelEntry } from './catalog';
import { Icon, type IconName } from './icons';
import { Dashboard } from './pages/dashboard';
import { Keys } from './pages/keys';
import { Logs } from './pages/logs';
import { Models } from './pages/models';
import { Wallet } from './pages/wallet';

export type PageId = 'dashboard' | 'models' | 'keys' | 'logs' | 'wallet';

const navigation: readonly { id: PageId; label: string; icon: IconName }[] = [
  { id: 'dashboard', label: '总览', icon: 'chart-no-axes-combined' },
  { id: 'models', label: '模型工作区', icon: 'layout-grid' },
  { id: 'keys', label: 'API 密钥', icon: 'key-round' },
  { id: 'logs', label: '调用记录', icon: 'file-clock' },
  { id: 'wallet', label: '账户', icon: 'circle-dollar-sign' },
];

export function Shell({ models }: { models: readonly ModelEntry[] }) {
  const [page, setPage] = useState<PageId>('dashboard');
  const label = navigation.find((n) => n.id === page)?.label ?? '总览';

  // Each page is keyed by its id so that switching pages rebuilds it with fresh state,
  // while re-selecting the current page is a no-op.
  let content;
  switch (page) {
    case 'models':
      content = <Models key="models" models={models} />;
      break;
    case 'keys':
      content = <Keys key="keys" />;
      break;
    case 'logs':
      content = <Logs key="logs" />;
      break;
    case 'wallet':
      content = <Wallet key="wallet" />;
      break;
    default:
      content = <Dashboard key="dashboard" onSelect={setPage} />;
  }

  return (
    <div class="desktop-shell">
      <aside class="desktop-sidebar">
        <Brand />
        <nav aria-label="桌面端导航">
          {navigation.map((n) => (
            <button type="button" key={n.id} class={n.id === page ? 'active' : undefined} onClick={() => setPage(n.id)}>
              <Icon name={n.icon} size={18} />
              <span>{n.label}</span>
            </button>
          ))}
        </nav>
        <div class="desktop-side-footer">
          <span>
            <i></i>API 服务正常
          </span>
          <small>岫禾AI Desktop v0.1.0</small>
        </div>
      </aside>
      <main class="desktop-main">
        <header class="desktop-topbar">
          <div>
            <span>岫禾AI</span>
            <i>/</i>
            <strong>{label}</strong>
          </div>
          <div class="desktop-top-actions">
            <span class="gateway-state">
              <i></i>服务正常
            </span>
            <button type="button" aria-label="设置">
              <Icon name="settings-2" size={16} />
            </button>
            <span class="desktop-avatar">岫</span>
          </div>
        </header>
        {content}
      </main>
    </div>
  );
}
