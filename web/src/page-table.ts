import type { ComponentType } from 'preact';
import type { ModelEntry } from './catalog';
import type { IconName } from './icons';
import { Dashboard } from './pages/dashboard';
import { Keys } from './pages/keys';
import { Logs } from './pages/logs';
import { Models } from './pages/models';
import { Wallet } from './pages/wallet';

// What the shell hands every page; each takes the part it needs.
export interface PageProps {
  models: readonly ModelEntry[];
  onSelect: (page: PageId) => void;
}

// The console's pages in sidebar order: the id, the label of the sidebar and the top bar, the
// sidebar icon and the component. The first one is the start page.
const table = [
  { id: 'dashboard', label: '总览', icon: 'chart-no-axes-combined', Page: Dashboard },
  { id: 'models', label: '模型工作区', icon: 'layout-grid', Page: Models },
  { id: 'keys', label: 'API 密钥', icon: 'key-round', Page: Keys },
  { id: 'logs', label: '调用记录', icon: 'file-clock', Page: Logs },
  { id: 'wallet', label: '账户', icon: 'circle-dollar-sign', Page: Wallet },
] as const;

export type PageId = (typeof table)[number]['id'];

export interface PageEntry {
  id: PageId;
  label: string;
  icon: IconName;
  Page: ComponentType<PageProps>;
}

// The annotation checks every row: a known icon, and a component that takes what the shell passes.
export const pages: readonly PageEntry[] = table;
