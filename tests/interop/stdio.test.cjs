'use strict';
// The reference MCP client starts the program and speaks to it over standard input/output.

const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
const peers = require('./peers.cjs');

describe('reference client over standard input/output', () => {
  let gateway;
  let client;
  let stderr = '';

  before(async () => {
    gateway = await peers.startGateway();
    const transport = new StdioClientTransport({
      command: peers.binary,
      env: peers.programEnvironment(gateway),
      stderr: 'pipe',
    });
    transport.stderr.on('data', (chunk) => {
      stderr += chunk;
    });
    client = new Client({ name: 'interop', version: '1.0.0' });
    await client.connect(transport);
  });

  after(async () => {
    await client.close();
    await gateway.close();
  });

  test('handshake tells who serves and that it offers tools only', () => {
    peers.checkServerIdentity(client);
  });

  test('lists the thirteen tools with object schemas', async () => {
    await peers.checkToolList(client);
  });

  test('tool calls in flight together reach the gateway and come back as text', async () => {
    gateway.requests.length = 0;
    await peers.callAllTools(client);
    assert.deepEqual(peers.sortRequests(gateway.requests), peers.expectedRequests(1));
  });

  test('refused calls come back as errors and the session goes on', async () => {
    await peers.checkRefusedCalls(client);
    assert.deepEqual(await client.ping(), {});
  });

  test('the program logged no error', () => {
    assert.deepEqual(peers.errorLines(stderr), []);
  });
});
