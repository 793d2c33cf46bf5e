const columns = ['时间', '模型', '状态', '用量', '费用'];

const rows = [
  ['14:07:42', 'GPT 5.5', '成功', '2,846 tokens', '¥0.1423'],
  ['14:06:18', 'GPT Image 2', '成功', '1 次', '¥0.2800'],
  ['14:04:56', 'Amazon Product', '成功', '1 次', '¥0.0360'],
];

const STATUS_COLUMN = 2;

export function RecentCalls() {
  return (
    <div class="desktop-table">
      <div class="desktop-table-head">
        {columns.map((c) => (
          <span key={c}>{c}</span>
        ))}
      </div>
      {rows.map((row) => (
        <div class="desktop-table-row" key={row[0]}>
          {row.map((cell, i) => (
            <span key={i} class={i === STATUS_COLUMN ? 'green' : undefined}>
              {cell}
            </span>
          ))}
        </div>
      ))}
    </div>
  );
}
