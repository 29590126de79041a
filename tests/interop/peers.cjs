'use strict';
// What both interop suites run against: a knowledge gateway with fixed answers, the built
// program over streamable HTTP, and the tool calls that every transport must carry alike.
// Everything listens on 127.0.0.1 at a port the system chooses.

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const net = require('node:net');
const { McpError } = require('@modelcontextprotocol/sdk/types.js');

const binary = process.env.QUILLBOX_BINARY;
assert.ok(binary, 'QUILLBOX_BINARY names the program under test');

const apiKey = 'k';

// Each call: what the client sends, the gateway request it must cause, the gateway's answer,
// and the text that comes back to the client.
const toolCalls = [
  {
    name: 'quillbox_ingest',
    arguments: { kind: 'note', content: 'hello' },
    request: 'POST /api/v1/capsules',
    body: '{"content":"hello","kind":"note","source":"mcp"}',
    answer: { status: 201, body: '{"id":"c1"}' },
    text: '{"id":"c1"}',
  },
  {
    name: 'quillbox_recall',
    arguments: { query: 'auth', top_k: 3 },
    request: 'POST /api/v1/recall',
    body: '{"query":"auth","top_k":3}',
    answer: { status: 200, body: '{"brief":"Use OAuth.","hits":3}' },
    text: 'Use OAuth.\n\n---\n_Recall returned 3 hits._',
  },
  {
    name: 'quillbox_skill_get',
    arguments: { name: 'deploy', project: 'web' },
    request: 'GET /api/v1/skills/deploy?project=web',
    body: '',
    answer: { status: 200, body: '{"scope":"project:web","content":"Run it.\\n"}' },
    text: '<!-- skill: deploy | scope: project:web -->\n\nRun it.\n',
  },
  {
    name: 'quillbox_forget',
    arguments: { capsule_id: 'a/b' },
    request: 'DELETE /api/v1/capsules/a%2Fb',
    body: '',
    answer: { status: 404, body: '' },
    text: 'Capsule not found.',
  },
  {
    name: 'quillbox_status',
    arguments: {},
    request: 'GET /health/ready',
    body: '',
    answer: { status: 200, body: '{"status":"ready","checks":[]}' },
    text: '✓ Gateway status: **ready**\n  No dependency checks reported.',
  },
];

const toolNames = [
  'quillbox_forget',
  'quillbox_graph',
  'quillbox_graph_entry_points',
  'quillbox_hydrate',
  'quillbox_ingest',
  'quillbox_pkx_export',
  'quillbox_preflight',
  'quillbox_recall',
  'quillbox_skill_delete',
  'quillbox_skill_get',
  'quillbox_skill_list',
  'quillbox_skill_upsert',
  'quillbox_status',
];

// What the handshake tells every client, whatever the transport.
function checkServerIdentity(client) {
  assert.deepEqual(client.getServerVersion(), { name: 'quillbox-mcp-protocol', version: '0.1.0' });
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  assert.equal(
    client.getInstructions(),
    'Quillbox is your Artificial Brain. Use quillbox_ingest to store knowledge and ' +
      'quillbox_recall to retrieve relevant context for your current task.',
  );
}

async function checkToolList(client) {
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((tool) => tool.name).sort(), toolNames);
  for (const tool of tools) assert.equal(tool.inputSchema.type, 'object', tool.name);
}

// Calls the server refuses reach the client as JSON-RPC errors that it can read.
async function checkRefusedCalls(client) {
  const refused = [
    [{ name: 'quillbox_forget', arguments: {} }, 'failed to deserialize parameters: missing field `capsule_id`'],
    [{ name: 'quillbox_Status', arguments: {} }, 'tool not found'],
  ];
  for (const [call, message] of refused) {
    await assert.rejects(client.callTool(call), (error) => {
      assert.ok(error instanceof McpError);
      assert.equal(error.code, -32602);
      assert.equal(error.message, `MCP error -32602: ${message}`);
      return true;
    });
  }
}

// Calls every tool of the table through `client` at once and checks each answer.
async function callAllTools(client) {
  await Promise.all(
    toolCalls.map(async (call) => {
      const result = await client.callTool({ name: call.name, arguments: call.arguments });
      assert.deepEqual(result, { content: [{ type: 'text', text: call.text }], isError: false });
    }),
  );
}

// The gateway requests that `times` rounds of the table cause, in a stable order.
function expectedRequests(times) {
  const one = toolCalls.map((call) => ({
    request: call.request,
    authorization: `Bearer ${apiKey}`,
    body: call.body,
  }));
  return sortRequests(Array.from({ length: times }, () => one).flat());
}

function sortRequests(requests) {
  const key = (r) => `${r.request}\n${r.body}`;
  return [...requests].sort((a, b) => key(a).localeCompare(key(b)));
}

// A gateway that answers each request of the table as the table says, and 404 otherwise.
async function startGateway() {
  const answers = new Map(toolCalls.map((call) => [call.request, call.answer]));
  const requests = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const request = `${req.method} ${req.url}`;
      requests.push({
        request,
        authorization: req.headers.authorization,
        body: Buffer.concat(chunks).toString('utf8'),
      });
      const answer = answers.get(request) ?? { status: 404, body: '' };
      res.writeHead(answer.status, { 'content-type': 'application/json' });
      res.end(answer.body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// The environment the program runs with: the gateway, the key, no colour.
function programEnvironment(gateway) {
  return { QUILLBOX_GATEWAY_URL: gateway.url, QUILLBOX_API_KEY: apiKey, NO_COLOR: '1' };
}

// A port that was free a moment ago: the program has to be told its port, and logs the
// configured one rather than the one the system would choose.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// The program serving streamable HTTP, ready once it has logged that it listens.
async function startHttpProgram(gateway) {
  const port = await freePort();
  const child = spawn(binary, [], {
    env: {
      ...programEnvironment(gateway),
      QUILLBOX_MCP_TRANSPORT: 'http',
      QUILLBOX_MCP_HOST: '127.0.0.1',
      QUILLBOX_MCP_PORT: String(port),
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no listening line within 10 s:\n${stderr}`)), 10000);
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
      if (stderr.includes(`MCP HTTP server listening on 127.0.0.1:${port}\n`)) {
        clearTimeout(timer);
        resolve();
      }
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`the program ended (${code ?? signal}) before listening:\n${stderr}`));
    });
  });
  return {
    url: new URL(`http://127.0.0.1:${port}/mcp`),
    stderr: () => stderr,
    // Still serving when asked to stop: no shutdown of its own, it has to be killed.
    async stop() {
      child.kill('SIGKILL');
      return exited;
    },
  };
}

// nginx's configuration for `ports`, one instance of the program each, behind one listener
// on `port`. Sessions live in one process, so every request of a client must reach the same
// instance, its "initialize" included: the key is the client's address. (A key of the
// session id would send "initialize", which has none, to an instance unrelated to the id
// that instance then chooses.) Event streams pass unbuffered; the client's Host is passed on,
// since an instance bound to loopback answers only loopback names.
function nginxConfig(dir, port, ports) {
  const servers = ports.map((p) => `    server 127.0.0.1:${p};`).join('\n');
  const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']
    .map((kind) => `  ${kind}_temp_path ${path.join(dir, kind)};`)
    .join('\n');
  return `daemon off;
master_process off;
pid ${path.join(dir, 'nginx.pid')};
error_log ${path.join(dir, 'error.log')} warn;
events { worker_connections 1024; }
http {
  access_log off;
${temp}
  upstream quillbox {
    hash $remote_addr consistent;
${servers}
  }
  server {
    listen 127.0.0.1:${port};
    location /mcp {
      proxy_pass http://quillbox;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host $http_host;
      proxy_buffering off;
      proxy_read_timeout 1h;
    }
  }
}
`;
}

// Accepts connections on 127.0.0.1 at `port` within 10 s.
async function waitForListener(port) {
  for (let attempt = 0; attempt < 200; attempt += 1) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => socket.end(() => resolve(true)));
      socket.once('error', () => resolve(false));
    });
    if (open) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`nothing listens on port ${port}`);
}

// Two instances of the program behind nginx (`nginxBinary`), which the test starts on
// loopback with a configuration of its own; it looks like one program to the client.
async function startBalancedPrograms(gateway, nginxBinary) {
  const instances = [await startHttpProgram(gateway), await startHttpProgram(gateway)];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbox-nginx-'));
  const port = await freePort();
  const ports = instances.map((instance) => instance.url.port);
  fs.writeFileSync(path.join(dir, 'nginx.conf'), nginxConfig(dir, port, ports));
  const nginx = spawn(nginxBinary, ['-p', dir, '-c', path.join(dir, 'nginx.conf')], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const exited = new Promise((resolve) => nginx.once('exit', resolve));
  await waitForListener(port);
  return {
    url: new URL(`http://127.0.0.1:${port}/mcp`),
    instances,
    stderr: () => instances.map((instance) => instance.stderr()).join(''),
    async stop() {
      nginx.kill('SIGTERM');
      await exited;
      await Promise.all(instances.map((instance) => instance.stop()));
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The lines the program logged at ERROR.
function errorLines(stderr) {
  return stderr.split('\n').filter((line) => / ERROR /.test(line));
}

module.exports = {
  binary,
  toolCalls,
  toolNames,
  checkServerIdentity,
  checkToolList,
  checkRefusedCalls,
  callAllTools,
  expectedRequests,
  sortRequests,
  startGateway,
  programEnvironment,
  startHttpProgram,
  startBalancedPrograms,
  errorLines,
};
