import type { ComponentChildren } from 'preact';

// The block at the top of every page: eyebrow, title and summary, with the page's own action
// (a button or a count) on the right.
export function PageHeading({ eyebrow, title, summary, children }: {
  eyebrow: string;
  title: string;
  summary: string;
  children: ComponentChildren;
}) {
  return (
    <div class="desktop-heading">
      <div>
        <span>{eyebrow}</span>
        <h1>{title}</h1>
        <p>{summary}</p>
      </div>
      {children}
    </div>
  );
}
