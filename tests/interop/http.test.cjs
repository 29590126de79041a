'use strict';
// The reference MCP client speaks to the program over streamable HTTP, one session per
// client, several at once. With NGINX_BINARY set, the same client speaks to two instances
// of the program behind nginx, which keeps each client on one instance.

const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const {
  StreamableHTTPClientTransport,
  StreamableHTTPError,
} = require('@modelcontextprotocol/sdk/client/streamableHttp.js');
const peers = require('./peers.cjs');

const uuidV4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('reference client over streamable HTTP', () => {
  let gateway;
  let program;
  const clients = [];

  // A client connected in a session of its own; `sessionId` resumes one instead.
  async function connect(sessionId) {
    const transport = new StreamableHTTPClientTransport(program.url, { sessionId });
    const client = new Client({ name: 'interop', version: '1.0.0' });
    clients.push(client);
    await client.connect(transport);
    return { client, transport };
  }

  before(async () => {
    gateway = await peers.startGateway();
    program = process.env.NGINX_BINARY
      ? await peers.startBalancedPrograms(gateway, process.env.NGINX_BINARY)
      : await peers.startHttpProgram(gateway);
  });

  after(async () => {
    await Promise.all(clients.map((client) => client.close()));
    await program.stop();
    await gateway.close();
  });

  test('a session has a random id and settles on our protocol version', async () => {
    const { client, transport } = await connect();
    assert.match(transport.sessionId, uuidV4);
    assert.equal(transport.protocolVersion, '2025-03-26');
    peers.checkServerIdentity(client);
    await peers.checkToolList(client);
  });

  test('tool calls in flight together reach the gateway and come back as text', async () => {
    const { client } = await connect();
    gateway.requests.length = 0;
    await peers.callAllTools(client);
    assert.deepEqual(peers.sortRequests(gateway.requests), peers.expectedRequests(1));
    await peers.checkRefusedCalls(client);
    assert.deepEqual(await client.ping(), {});
  });

  test('two sessions at once have their own ids and answers', async () => {
    const [first, second] = await Promise.all([connect(), connect()]);
    assert.notEqual(first.transport.sessionId, second.transport.sessionId);
    gateway.requests.length = 0;
    await Promise.all([peers.callAllTools(first.client), peers.callAllTools(second.client)]);
    assert.deepEqual(peers.sortRequests(gateway.requests), peers.expectedRequests(2));
  });

  test('a terminated session is unknown afterwards and leaves the others serving', async () => {
    const [ended, other] = await Promise.all([connect(), connect()]);
    const endedId = ended.transport.sessionId;
    await ended.transport.terminateSession();
    assert.equal(ended.transport.sessionId, undefined);

    await peers.callAllTools(other.client);
    // A client still holding the id is told to start over, as after a restart of the server.
    const stale = await connect(endedId);
    await assert.rejects(stale.client.listTools(), (error) => {
      assert.ok(error instanceof StreamableHTTPError);
      assert.equal(error.code, 404);
      assert.equal(
        error.message,
        'Streamable HTTP error: Error POSTing to endpoint: Not Found: Session not found',
      );
      return true;
    });
    const fresh = await connect();
    await peers.callAllTools(fresh.client);
  });

  test('the program logged no error', () => {
    assert.deepEqual(peers.errorLines(program.stderr()), []);
  });
});
