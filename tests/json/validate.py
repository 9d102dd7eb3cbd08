"""Validates JSON documents against the run's schema: validate.py SCHEMA DOCUMENT...

Prints each document that fails with the reason, and exits with status 1 when one does.
"""
import json
import sys

import jsonschema

schema_path, *documents = sys.argv[1:]
with open(schema_path, encoding="utf-8") as schema_file:
    schema = json.load(schema_file)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
failed = 0
for path in documents:
    with open(path, encoding="utf-8") as document_file:
        document = json.load(document_file)
    for error in validator.iter_errors(document):
        print(f"{path}: {'/'.join(str(p) for p in error.absolute_path)}: {error.message}"[:400])
        failed = 1
print(f"{len(documents)} documents checked against {schema_path}")
sys.exit(failed)
