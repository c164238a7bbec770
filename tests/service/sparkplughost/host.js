// SPDX-License-Identifier: GPL-3.0-or-later
// An independent Sparkplug B host for qt6400d's tests, on Eclipse Tahu's codec
// (sparkplug-payload) and MQTT.js: every message of the group, decoded, goes to standard output
// as one JSON line; lines on standard input are commands.
//   node host.js URL GROUP [HOST_ID]
//   stdin: "rebirth NODE"  an NCMD Node Control/Rebirth to the edge node NODE
//          "online" | "offline"  the host's retained STATE (with HOST_ID)
// Output: {"event":"subscribed"} once the subscription is taken, then
//         {"topic":...,"retained":...,"payload":{...}} for each message.
'use strict';
const mqtt = require('mqtt');
const readline = require('readline');
const sparkplug = require('sparkplug-payload').get('spBv1.0');

const [url, group, hostId] = process.argv.slice(2);
const stateTopic = hostId ? `spBv1.0/STATE/${hostId}` : null;

function out(object) {
  // uint64 fields decode as Long objects: numbers here, all of them well below 2^53.
  process.stdout.write(JSON.stringify(object, (key, value) =>
    value && typeof value === 'object' && typeof value.toNumber === 'function' ? value.toNumber() : value) + '\n');
}

function state(online) {
  return JSON.stringify({ online, timestamp: Date.now() });
}

const options = { clientId: `sparkplug-host-${process.pid}`, clean: true, protocolVersion: 4, reconnectPeriod: 500 };
if (stateTopic)
  options.will = { topic: stateTopic, payload: state(false), qos: 1, retain: true };
const client = mqtt.connect(url, options);

client.on('connect', () => {
  client.subscribe(`spBv1.0/${group}/#`, { qos: 1 }, (error) => {
    if (error)
      out({ event: 'error', message: String(error) });
    else
      out({ event: 'subscribed' });
  });
});

client.on('message', (topic, payload, packet) => {
  let decoded = null;
  try {
    decoded = sparkplug.decodePayload(payload);
  } catch (error) {
    out({ topic, retained: packet.retain, error: String(error) });
    return;
  }
  out({ topic, retained: packet.retain, payload: decoded });
});

client.on('error', (error) => out({ event: 'error', message: String(error) }));

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const [command, node] = line.trim().split(/\s+/);
  if (command === 'rebirth') {
    const payload = sparkplug.encodePayload({
      timestamp: Date.now(),
      metrics: [{ name: 'Node Control/Rebirth', type: 'Boolean', value: true }],
    });
    client.publish(`spBv1.0/${group}/NCMD/${node}`, payload, { qos: 0 }, () => out({ event: 'sent', command }));
  } else if ((command === 'online' || command === 'offline') && stateTopic) {
    client.publish(stateTopic, state(command === 'online'), { qos: 1, retain: true }, () => out({ event: 'sent', command }));
  }
}).on('close', () => client.end(true, () => process.exit(0)));
