"""Reads a DBF table with dbfread and prints what it found as one JSON line:
{"fields": [[name, type, length], ...], "records": [[value, ...], ...]}.

usage: read_dbf.py <table.dbf>
"""
import json
import sys

import dbfread

table = dbfread.DBF(sys.argv[1], encoding="utf-8", char_decode_errors="strict")
print(json.dumps({
    "fields": [[f.name, f.type, f.length] for f in table.fields],
    "records": [list(record.values()) for record in table],
}, ensure_ascii=False))
