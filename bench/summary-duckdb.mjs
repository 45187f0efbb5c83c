// The summary's second reference: DuckDB (its Node.js client) reading the same CSV files and
// grouping them as bench/summary.awk does, with the same output lines (compare sorted).
// Usage: node summary-duckdb.mjs THREADS OUT.csv FILE...
import { DuckDBInstance } from '@duckdb/node-api';

const [threads, out, ...files] = process.argv.slice(2);
const instance = await DuckDBInstance.create(':memory:', { threads: String(threads) });
const connection = await instance.connect();
const quoted = (text) => `'${text.replaceAll("'", "''")}'`;
const group = 'participant, condition, test_side, inducing_side, test_position';
await connection.run(`
COPY (
  WITH t AS (
    SELECT coalesce(participant, '') AS participant, coalesce(condition, '') AS condition, test_side, inducing_side,
           test_position, start_size, CAST(adjusted_size AS DOUBLE) AS x
    FROM read_csv([${files.map(quoted).join(', ')}], header = true, all_varchar = true)
    WHERE ended_by = 'next' AND first_change_ms IS NOT NULL AND practice <> '1' AND adjusted_size IS NOT NULL),
  s AS (SELECT ${group}, start_size, count(*) AS n, avg(x) AS mean, stddev_samp(x) AS sd FROM t
        GROUP BY ${group}, start_size),
  a AS (SELECT ${group}, count(*) AS n, avg(x) AS mean, stddev_samp(x) AS sd FROM t GROUP BY ${group}),
  p AS (SELECT ${group}, avg(mean) AS pse FROM s GROUP BY ${group})
  SELECT ${group}, start_size, n, printf('%.2f', mean), coalesce(printf('%.2f', sd), ''), '' FROM s
  UNION ALL
  SELECT a.participant, a.condition, a.test_side, a.inducing_side, a.test_position, 'all', a.n,
         printf('%.2f', a.mean), coalesce(printf('%.2f', a.sd), ''), printf('%.2f', p.pse)
  FROM a JOIN p USING (${group})
) TO ${quoted(out)} (HEADER false, QUOTE '')`);
