// Parses PowerShell scripts with the PowerShell grammar for tree-sitter (npm registry, run as
// WebAssembly) and fails on any ERROR or MISSING node, naming the file and line: the scripts run
// only on Windows, so a syntax error would otherwise first show in a Windows job.
// Usage: node powershell_parse.cjs FOLDER       every *.ps1 below FOLDER but its build/
//        node powershell_parse.cjs --files FILE...
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { requireGlobal, globalFile } = require("./npm_global.cjs");

// The grammar runs for milliseconds; V8's optimising WebAssembly compiler would spend seconds of
// CPU time on it first.
require("node:v8").setFlagsFromString("--liftoff-only");

function scriptsBelow(root) {
    const found = [];
    const walk = (folder) => {
        for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
            const full = path.join(folder, entry.name);
            if (entry.isDirectory()) {
                const skipped = [".git", "node_modules"].includes(entry.name) ||
                                (folder === root && entry.name === "build");
                if (!skipped) {
                    walk(full);
                }
            } else if (entry.name.toLowerCase().endsWith(".ps1")) {
                found.push(full);
            }
        }
    };
    walk(root);
    return found.sort();
}

const args = process.argv.slice(2);
let files = null;
if (args[0] === "--files") {
    files = args.slice(1);
} else if (args.length === 1) {
    files = scriptsBelow(args[0]);
}
if (!files) {
    console.log("usage: node powershell_parse.cjs FOLDER | --files FILE...");
    process.exit(2);
}
if (files.length === 0) {
    console.log("FAIL: no PowerShell script found");
    process.exit(1);
}

const { Parser, Language } = requireGlobal("web-tree-sitter");
(async () => {
    await Parser.init();
    const grammar = globalFile("tree-sitter-powershell", "tree-sitter-powershell.wasm");
    if (!fs.existsSync(grammar)) {
        console.log(`FAIL: ${grammar} not found: run sh scripts/install-dependencies.sh`);
        process.exit(1);
    }
    const parser = new Parser();
    parser.setLanguage(await Language.load(grammar));
    let problems = 0;
    for (const file of files) {
        // PowerShell scripts may start with a byte-order mark, which the grammar does not take.
        const text = fs.readFileSync(file, "utf8").replace(/^\uFEFF/, "");
        const tree = parser.parse(text);
        const visit = (node) => {
            if (node.isError || node.isMissing) {
                const { row, column } = node.startPosition;
                const where = `${file}:${row + 1}:${column + 1}`;
                console.log(node.isMissing ? `${where}: MISSING "${node.type}"`
                                           : `${where}: ERROR (cannot parse up to line ` +
                                                 `${node.endPosition.row + 1})`);
                problems++;
            }
            node.children.forEach(visit);
        };
        visit(tree.rootNode);
        tree.delete();
    }
    if (problems > 0) {
        console.log(`FAIL: ${problems} syntax errors in ${files.length} PowerShell scripts`);
        process.exit(1);
    }
    console.log(`ok: ${files.length} PowerShell scripts parse: ${files.join(", ")}`);
})();
