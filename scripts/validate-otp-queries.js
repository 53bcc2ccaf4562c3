#!/usr/bin/env node
// Validates the OpenTripPlanner query documents against the published GraphQL schemas.
//
//   node scripts/validate-otp-queries.js <schema dir> <query dir>
//
// The default, "otp2" and "20170808" documents are checked against the GTFS schema, the "entur" ones
// against the Transmodel schema. Needs the "graphql" package (found through NODE_PATH); exits with 77
// (skipped) when it or the schemas are missing, 1 when a document does not validate.
'use strict';

const fs = require('fs');
const path = require('path');

const SKIP = 77;
const [schemaDir, queryDir] = process.argv.slice(2);
if (!schemaDir || !queryDir) {
    console.error('usage: validate-otp-queries.js <schema dir> <query dir>');
    process.exit(2);
}

let graphql;
try {
    graphql = require('graphql');
} catch (e) {
    console.log('SKIP: the "graphql" package is not installed (set NODE_PATH)');
    process.exit(SKIP);
}

const schemaFiles = {
    gtfs: path.join(schemaDir, 'gtfs-schema.graphqls'),
    transmodel: path.join(schemaDir, 'transmodel-schema.graphql'),
};
for (const file of Object.values(schemaFiles)) {
    if (!fs.existsSync(file)) {
        console.log(`SKIP: schema ${file} not found`);
        process.exit(SKIP);
    }
}
const schemas = {};
for (const [name, file] of Object.entries(schemaFiles)) {
    schemas[name] = graphql.buildSchema(fs.readFileSync(file, 'utf8'));
}

const dialects = [
    {dir: '', schema: 'gtfs'},
    {dir: 'otp2', schema: 'gtfs'},
    {dir: '20170808', schema: 'gtfs'},
    {dir: 'entur', schema: 'transmodel'},
];

let checked = 0;
let failed = 0;
for (const dialect of dialects) {
    const dir = path.join(queryDir, dialect.dir);
    const files = fs.readdirSync(dir).filter((f) => f.endsWith('.graphql')).sort();
    for (const file of files) {
        const name = path.join(dialect.dir, file);
        let errors;
        try {
            const document = graphql.parse(fs.readFileSync(path.join(dir, file), 'utf8'));
            errors = graphql.validate(schemas[dialect.schema], document);
        } catch (e) {
            errors = [e];
        }
        ++checked;
        if (errors.length === 0) {
            console.log(`ok   ${name} (${dialect.schema})`);
            continue;
        }
        ++failed;
        console.log(`FAIL ${name} (${dialect.schema})`);
        for (const error of errors) {
            console.log(`     ${error.message}`);
        }
    }
}
console.log(`${checked - failed} passed, ${failed} failed`);
process.exit(failed === 0 && checked > 0 ? 0 : 1);
