// Runs the Khronos glTF validator over one .glb or .gltf file (with the files
// it names beside it) and prints its report: the counts, then one line per
// message. Exit status 0 when the report holds no error.
//   node validate_gltf.mjs FILE
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const require = createRequire(import.meta.url);
const validator = require(path.join(process.env.ZELVOR_WEB_MODULES, 'gltf-validator'));
const file = process.argv[2];
const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) =>
        new Promise((resolve, reject) => {
            fs.readFile(path.join(path.dirname(file), decodeURIComponent(uri)), (error, data) =>
                error ? reject(error.toString()) : resolve(new Uint8Array(data)));
        }),
});
const issues = report.issues;
console.log(`glTF validator ${report.validatorVersion}: ${file}: ${issues.numErrors} errors, ` +
    `${issues.numWarnings} warnings, ${issues.numInfos} infos, ${issues.numHints} hints`);
for (const m of issues.messages) console.log(`  ${['error', 'warning', 'info', 'hint'][m.severity]} ${m.code} ${m.pointer || ''}: ${m.message}`);
process.exit(issues.numErrors === 0 ? 0 : 1);
