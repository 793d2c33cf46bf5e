import { useState } from 'preact/hooks';
import { categoryTabs, visibleModels, type ModelEntry, type TabId } from '../catalog';
import { Icon } from '../icons';
import { PageHeading } from './page-heading';

const MAX_TAGS = 3;

export function Models({ models }: { models: readonly ModelEntry[] }) {
  const [tab, setTab] = useState<TabId>('all');
  const [search, setSearch] = useState('');
  const visible = visibleModels(models, tab, search);

  return (
    <div class="desktop-page">
      <PageHeading eyebrow="MODEL CATALOG" title="模型工作区" summary="一个密钥调用所有已开通模型，按实际用量结算。">
        <span class="desktop-count">{`${visible.length} 个在线模型`}</span>
      </PageHeading>
      <div class="desktop-model-tools">
        <div class="desktop-tabs">
          {categoryTabs.map((t) => (
            <button type="button" key={t.id} class={t.id === tab ? 'active' : undefined} onClick={() => setTab(t.id)}>
              {t.label}
            </button>
          ))}
        </div>
        <label>
          <Icon name="search" size={15} />
          <input
            type="text"
            aria-label="搜索模型"
            placeholder="搜索模型"
            value={search}
            onInput={(e) => setSearch(e.currentTarget.value)}
          />
        </label>
      </div>
      <div class="desktop-model-grid">
        {visible.map((m) => (
          <article key={m.id}>
            <div class={`model-orb ${m.category}`}>
              <Icon name="sparkles" size={19} />
            </div>
            <span class="desktop-online">
              <i></i>ONLINE
            </span>
            <h2>{m.name}</h2>
            <p>{m.description}</p>
            <div class="capabilities">
              {m.capabilities.slice(0, MAX_TAGS).map((c) => (
                <span key={c}>{c}</span>
              ))}
            </div>
            <footer>
              <span>{m.pricingLabel}</span>
              <button type="button">查看接入</button>
            </footer>
          </article>
        ))}
      </div>
    </div>
  );
}
