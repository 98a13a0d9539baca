#!/usr/bin/env node
// Opens a one-time link as its recipient would in the browser, with the same code the link page
// runs (teststore/page/link-open.mjs), and prints what it holds as JSON.
//
//   node scripts/open-link.mjs <link> [PIN]            secret values are masked
//   node scripts/open-link.mjs --reveal <link> [PIN]   secret values in full
//   node scripts/open-link.mjs --again <note> <link>   asks the sender for the item again
//
// Exit status: 0 opened (or asked), 1 refused (the server's text on standard error), 2 usage.
import { askAgain, openLink } from '../teststore/page/link-open.mjs';

const args = process.argv.slice(2);
const usage = () => {
  process.stderr.write('usage: open-link.mjs [--reveal] <link> [PIN] | --again <note> <link>\n');
  process.exit(2);
};

try {
  if (args[0] === '--again') {
    if (args.length !== 3) usage();
    await askAgain(args[2], args[1]);
    process.stdout.write(JSON.stringify({ asked: true }) + '\n');
  } else {
    const reveal = args[0] === '--reveal';
    const rest = reveal ? args.slice(1) : args;
    if (rest.length < 1 || rest.length > 2) usage();
    const record = await openLink(rest[0], rest[1] ?? '');
    if (!reveal && Array.isArray(record.fields))
      for (const field of record.fields)
        if (field && field.secret) field.value = '•'.repeat(8);
    process.stdout.write(JSON.stringify({ opened: true, record }) + '\n');
  }
} catch (error) {
  process.stderr.write(`${error.message}\n`);
  process.stdout.write(JSON.stringify({ opened: false, status: error.status ?? 0, error: error.message }) + '\n');
  process.exit(1);
}
