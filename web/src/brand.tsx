// The compact form (character only) exists for narrow places; the console itself shows the full mark.
export function Brand({ compact = false }: { compact?: boolean }) {
  return (
    <span class="xh-brand" aria-label="岫禾AI">
      <span class="xh-brand-character" aria-hidden="true">岫</span>
      {!compact && <span class="xh-brand-name">禾AI</span>}
    </span>
  );
}
