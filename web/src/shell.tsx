import { useState } from 'preact/hooks';
import { Brand } from './brand';
import type { ModelEntry } from './catalog';
import { Icon } from './icons';
import { pages, type PageId } from './page-table';

export function Shell({ models }: { models: readonly ModelEntry[] }) {
  const [page, setPage] = useState<PageId>(pages[0].id);
  const current = pages.find((p) => p.id === page) ?? pages[0];
  // The page is keyed by its id so that switching pages rebuilds it with fresh state,
  // while re-selecting the current page is a no-op.
  const { Page } = current;

  return (
    <div class="desktop-shell">
      <aside class="desktop-sidebar">
        <Brand />
        <nav aria-label="桌面端导航">
          {pages.map((n) => (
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
            <strong>{current.label}</strong>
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
        <Page key={current.id} models={models} onSelect={setPage} />
      </main>
    </div>
  );
}
