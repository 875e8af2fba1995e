// Runs tedious against the SQL Server stand-in, one step after another, and prints one JSON line
// per step: {"step": name, "ok": bool, ...what the step saw}. The C++ test reads the lines and
// checks the stand-in's side. Settings come from the environment: STAND_IN_PORT, STAND_IN_USER,
// STAND_IN_PASSWORD, STAND_IN_TOKEN.
'use strict';
const { Connection, Request, TYPES } = require('tedious');

const port = Number(process.env.STAND_IN_PORT);
const server = '127.0.0.1';
const options = { port, database: 'Shop', encrypt: true, trustServerCertificate: true, connectTimeout: 10000,
                  requestTimeout: 10000, rowCollectionOnRequestCompletion: true };

function print(step, fields) { process.stdout.write(JSON.stringify(Object.assign({ step }, fields)) + '\n'); }
function errorOf(e) { return { message: e && e.message, code: e && e.code, number: e && e.number }; }

function connect(authentication) {
  return new Promise((resolve, reject) => {
    const connection = new Connection({ server, authentication, options });
    connection.on('error', () => {});
    connection.connect((err) => (err ? reject(err) : resolve(connection)));
  });
}
function close(connection) {
  return new Promise((resolve) => { connection.on('end', resolve); connection.close(); });
}
function query(connection, sql, parameters = []) {
  return new Promise((resolve, reject) => {
    const request = new Request(sql, (err, count, rows) =>
      err ? reject(err) : resolve((rows || []).map((row) => row.map((c) => c.value))));
    for (const [name, type, value] of parameters) request.addParameter(name, type, value);
    parameters.length ? connection.execSql(request) : connection.execSqlBatch(request);
  });
}
function transaction(connection, verb) {
  return new Promise((resolve, reject) => connection[verb]((err) => (err ? reject(err) : resolve())));
}

const sqlLogin = { type: 'default', options: { userName: process.env.STAND_IN_USER, password: process.env.STAND_IN_PASSWORD } };
const tokenLogin = (token) => ({ type: 'azure-active-directory-access-token', options: { token } });

async function step(name, body) {
  try {
    print(name, Object.assign({ ok: true }, await body()));
  } catch (e) {
    print(name, { ok: false, error: errorOf(e) });
  }
}

(async () => {
  await step('sql-login', async () => {
    const c = await connect(sqlLogin);
    const rows = await query(c, 'SELECT DB_NAME(), SUSER_SNAME()');
    await close(c);
    return { rows };
  });
  await step('refused-login', async () => {
    try {
      const c = await connect({ type: 'default', options: { userName: process.env.STAND_IN_USER, password: 'wrong' } });
      await close(c);
      return { refused: false };
    } catch (e) {
      return { refused: true, error: errorOf(e) };
    }
  });
  await step('access-token', async () => {
    const c = await connect(tokenLogin(process.env.STAND_IN_TOKEN));
    const rows = await query(c, 'SELECT SUSER_SNAME()');
    await close(c);
    return { rows };
  });
  await step('refused-token', async () => {
    try {
      const c = await connect(tokenLogin('not-a-token'));
      await close(c);
      return { refused: false };
    } catch (e) {
      return { refused: true, error: errorOf(e) };
    }
  });

  let c;
  try {
    c = await connect(sqlLogin);
  } catch (e) {
    print('session', { ok: false, error: errorOf(e) });
    return;
  }
  await step('keyset-page', async () => {
    const rows = await query(c,
      'SELECT TOP (@rows) [Id], [Email] FROM [dbo].[Person] WHERE ([Id] > CONVERT(int, @k0)) ORDER BY [Id];',
      [['rows', TYPES.Int, 5], ['k0', TYPES.Int, 1]]);
    return { rows };
  });
  await step('rollback', async () => {
    await transaction(c, 'beginTransaction');
    await query(c, "UPDATE [dbo].[Person] SET [Email] = N'changed@example.test' WHERE [Id] = 1;");
    const inside = await query(c, 'SELECT [Email] FROM [dbo].[Person] WHERE [Id] = 1;');
    await transaction(c, 'rollbackTransaction');
    const after = await query(c, 'SELECT [Email], @@TRANCOUNT FROM [dbo].[Person] WHERE [Id] = 1;');
    return { inside, after };
  });
  await step('bulk-keep-nulls', async () => {
    const count = await new Promise((resolve, reject) => {
      const bulk = c.newBulkLoad('[dbo].[Note]', { keepNulls: true }, (err, rowCount) => (err ? reject(err) : resolve(rowCount)));
      bulk.addColumn('Id', TYPES.Int, { nullable: false });
      bulk.addColumn('Text', TYPES.NVarChar, { length: 40, nullable: true });
      c.execBulkLoad(bulk, [{ Id: 1, Text: 'one' }, { Id: 2, Text: null }]);
    });
    return { count };
  });
  await step('cancel', async () => {
    const started = Date.now();
    const cancelled = await new Promise((resolve) => {
      const request = new Request('UPDATE [dbo].[Person] SET [Score] = 1;', (err) => resolve(errorOf(err)));
      c.execSqlBatch(request);
      setTimeout(() => c.cancel(), 300);
    });
    const after = await query(c, 'SELECT [Score], @@TRANCOUNT FROM [dbo].[Person] WHERE [Id] = 1;');
    return { cancelled, after, ms: Date.now() - started };
  });
  await close(c);
})().catch((e) => { print('crash', { ok: false, error: errorOf(e) }); process.exitCode = 1; });
