import {
  Activity,
  Bot,
  ChartNoAxesCombined,
  CircleDollarSign,
  FileClock,
  KeyRound,
  LayoutGrid,
  Search,
  Settings2,
  Sparkles,
  WalletCards,
  type IconNode,
} from 'lucide';
import { h } from 'preact';

const drawings = {
  activity: Activity,
  bot: Bot,
  'chart-no-axes-combined': ChartNoAxesCombined,
  'circle-dollar-sign': CircleDollarSign,
  'file-clock': FileClock,
  'key-round': KeyRound,
  'layout-grid': LayoutGrid,
  search: Search,
  'settings-2': Settings2,
  sparkles: Sparkles,
  'wallet-cards': WalletCards,
} satisfies Record<string, IconNode>;

export type IconName = keyof typeof drawings;

// Decorative only: the surrounding control carries the text, so icons have no label or role.
export function Icon({ name, size = 24 }: { name: IconName; size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="2"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      class={`lucide lucide-${name}`}
    >
      {drawings[name].map(([tag, attrs]) => h(tag, attrs))}
    </svg>
  );
}
