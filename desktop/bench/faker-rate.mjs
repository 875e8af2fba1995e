// Makes the kinds of values of tarvelin-bench-values with @faker-js/faker, each value from a
// freshly seeded generator as the scrambler makes them, and prints both rates side by side.
//
//   node faker-rate.mjs --faker-dir=DIR [--tarvelin=bench.json] [--locale=en] [--seconds=0.3]
//
// DIR holds node_modules/@faker-js/faker (compare-rates installs it there); bench.json is the
// JSON output of tarvelin-bench-values --benchmark_filter=^Fake/.

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const args = Object.fromEntries(
  process.argv.slice(2).map((a) => {
    const m = /^--([^=]+)=(.*)$/.exec(a);
    if (!m) throw new Error(`Unknown argument ${a}`);
    return [m[1], m[2]];
  }),
);
if (!args['faker-dir']) throw new Error('--faker-dir is required');
const localeName = args.locale ?? 'en';
const seconds = Number(args.seconds ?? '0.3');

const require = createRequire(join(args['faker-dir'], 'package.json'));
const { Faker, allLocales, base, en } = await import(pathToFileURL(require.resolve('@faker-js/faker')).href);

// Our three locale names that the package spells differently.
const packageName = { cz: 'cs_CZ', en_IND: 'en_IN', ge: 'ka_GE' }[localeName] ?? localeName;
const own = allLocales[packageName];
if (!own) throw new Error(`@faker-js/faker has no locale ${packageName}`);
const language = allLocales[packageName.split('_')[0]];
const chain = [own, language, en, base].filter((l, i, all) => l && all.indexOf(l) === i);
const faker = new Faker({ locale: chain });

// The same kinds as the scrambler's generators, by its keys.
const kinds = {
  'first-name': (f) => f.person.firstName(),
  'last-name': (f) => f.person.lastName(),
  'full-name': (f) => f.person.fullName(),
  email: (f) => f.internet.email(),
  'user-name': (f) => f.internet.username(),
  phone: (f) => f.phone.number(),
  gender: (f) => f.helpers.arrayElement(['Female', 'Male']),
  'birth-date': (f) => f.date.birthdate({ mode: 'age', min: 18, max: 90 }),
  'job-title': (f) => f.person.jobTitle(),
  company: (f) => f.company.name(),
  department: (f) => f.commerce.department(),
  product: (f) => f.commerce.productName(),
  amount: (f) => f.finance.amount({ min: 1, max: 1000, dec: 2 }),
  'currency-code': (f) => f.finance.currencyCode(),
  'account-number': (f) => f.finance.accountNumber(8),
  iban: (f) => f.finance.iban(),
  street: (f) => f.location.streetAddress(),
  'street-2': (f) => f.location.secondaryAddress(),
  city: (f) => f.location.city(),
  state: (f) => f.location.state(),
  postcode: (f) => f.location.zipCode(),
  country: (f) => f.location.country(),
  'country-code': (f) => f.location.countryCode(),
  latitude: (f) => f.location.latitude(),
  longitude: (f) => f.location.longitude(),
  url: (f) => f.internet.url(),
  domain: (f) => f.internet.domainName(),
  'ip-address': (f) => f.internet.ipv4(),
  password: (f) => f.internet.password({ length: 12 }),
  word: (f) => f.lorem.word(),
  words: (f) => f.lorem.words({ min: 2, max: 4 }),
  sentence: (f) => f.lorem.sentence(),
  paragraph: (f) => f.lorem.paragraph({ min: 3, max: 6 }),
  text: (f) => f.lorem.paragraph({ min: 3, max: 6 }),
  colour: (f) => f.color.human(),
  code: (f) => f.helpers.replaceSymbols('???-#####').toUpperCase(),
  integer: (f) => f.number.int({ min: 1, max: 100000 }),
  decimal: (f) => f.number.float({ min: 0, max: 1000 }),
  boolean: (f) => f.datatype.boolean(),
  date: (f) => f.date.past({ years: 5 }),
  'date-time': (f) => f.date.past({ years: 5 }),
  time: (f) => f.number.int({ min: 0, max: 863999999999 }),
  guid: (f) => f.string.uuid(),
  bytes: (f) => Uint8Array.from({ length: 16 }, () => f.number.int(255)),
};

// The process's CPU time in seconds: the benchmark's rates are per CPU second too, so that other
// work on the machine slows neither side's figure.
function cpuSeconds() {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1e6;
}

// Values per CPU second, each value from a new seed.
function rate(make) {
  let seed = 0;
  let sink = 0;
  const start = cpuSeconds();
  let now = start;
  while (now - start < seconds) {
    for (let i = 0; i < 200; ++i) {
      faker.seed(seed++);
      const v = make(faker);
      sink += typeof v === 'string' ? v.length : 1;
    }
    now = cpuSeconds();
  }
  if (sink < 0) console.log(sink);
  return seed / (now - start);
}

const ours = new Map();
if (args.tarvelin) {
  const report = JSON.parse(readFileSync(args.tarvelin, 'utf8'));
  for (const b of report.benchmarks ?? []) {
    const m = /^Fake\/(.+)$/.exec(b.name);
    if (m && b.items_per_second) ours.set(m[1], b.items_per_second);
  }
}

// Every kind should run at least fifty times the node rate.
const target = 50;
const fmt = (n) => (n === undefined ? '-' : Math.round(n).toLocaleString('en-US'));
const rows = [];
let lowest;
for (const [key, make] of Object.entries(kinds)) {
  make(faker);  // warm up
  const theirs = rate(make);
  const mine = ours.get(key);
  const ratio = mine ? mine / theirs : undefined;
  if (ratio !== undefined && (!lowest || ratio < lowest.ratio)) lowest = { key, ratio };
  rows.push([key, fmt(mine), fmt(theirs), ratio ? `${ratio.toFixed(1)}x` : '-', ratio ? (ratio >= target ? 'met' : 'MISSED') : '']);
}
const head = ['kind', 'tarvelin values/s', 'faker-js values/s', 'ratio', `${target}x target`];
const widths = head.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
const line = (r) => r.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  ');
console.log(`locale ${localeName}, @faker-js/faker with faker.seed() before every value, node ${process.version}, values per CPU second`);
console.log(line(head));
for (const r of rows) console.log(line(r));
if (lowest) console.log(`lowest ratio: ${lowest.ratio.toFixed(1)}x (${lowest.key})`);
