#!/usr/bin/env python3
"""Which presets a search should find, by plain string tests over the rows of a preset database.

The preset searches build SQL; this script is the independent answer they are compared with. It reads
the rows as they are (one SELECT of the columns, one of the tag rows) and evaluates each case's
expression in Python over every preset:

    c(term)              term is in any of name, author, desc, use, bank
    f(column, term)      term is in the column
    m(column, pattern)   the column matches pattern as a whole, "*" any run, "?" one character
    tag(name)            the preset has the tag named so
    group(name)          the preset has any tag of the group (or its sub-groups)

Texts compare as SQLite's LIKE does: ASCII letters without regard to case, everything else exactly; a
term matches when its NFC or its NFD form does. Presets marked junk (tag 0) are left out. A case's
"folder" keeps presets whose path is the folder or below it.

Usage: search_oracle.py DATABASE TAGS_DATABASE CASES_JSON  -> prints a JSON list of ID lists.
"""
import json
import re
import sqlite3
import sys
import unicodedata

COLUMNS = ["name", "author", "desc", "use", "bank"]


def fold(text):
    return "".join(chr(ord(ch) + 32) if "A" <= ch <= "Z" else ch for ch in text)


def forms(term):
    return {unicodedata.normalize("NFC", term), unicodedata.normalize("NFD", term)}


def main():
    database, tags_database, cases_file = sys.argv[1:4]
    connection = sqlite3.connect(database)
    rows = connection.execute("SELECT presetID, name, author, desc, use, bank, path FROM presets").fetchall()
    tag_rows = connection.execute("SELECT presetID, tagID FROM tagMap").fetchall()
    tags_db = sqlite3.connect(tags_database)
    tag_ids = {}
    for tag_id, name in tags_db.execute("SELECT tagID, name FROM tags"):
        tag_ids.setdefault(fold(name), []).append(tag_id)
    groups = tags_db.execute("SELECT tagGroupID, name, parentID FROM tagGroups").fetchall()
    group_tags = {gid: {t for (t,) in tags_db.execute("SELECT tagID FROM tags WHERE tagGroupID=?", (gid,))}
                  for gid, _, _ in groups}

    tags_of = {}
    for preset, tag in tag_rows:
        tags_of.setdefault(preset, set()).add(tag)

    def group_ids(name):
        ids = set()
        for gid, gname, parent in groups:
            if fold(gname) == fold(name):
                ids |= group_tags[gid]
                for sub, _, sub_parent in groups:
                    if sub_parent == gid:
                        ids |= group_tags[sub]
        return ids

    cases = json.load(open(cases_file, encoding="utf-8"))
    answers = []
    for case in cases:
        found = []
        for preset, name, author, desc, use, bank, path in rows:
            values = dict(zip(COLUMNS, (name, author, desc, use, bank)))
            tags = tags_of.get(preset, set())
            if 0 in tags:
                continue
            folder = case.get("folder")
            if folder is not None and not (path == folder or path.startswith(folder + "\\")):
                continue

            def f(column, term):
                value = values[column]
                return value is not None and any(fold(form) in fold(value) for form in forms(term))

            def c(term):
                return any(f(column, term) for column in COLUMNS)

            def m(column, pattern):
                value = values[column]
                if value is None:
                    return False
                for form in forms(pattern):
                    regex = "".join(".*" if ch == "*" else "." if ch == "?" else re.escape(ch) for ch in fold(form))
                    if re.fullmatch(regex, fold(value), re.DOTALL):
                        return True
                return False

            def tag(tag_name):
                return any(t in tags for t in tag_ids.get(fold(tag_name), []))

            def group(group_name):
                return bool(tags & group_ids(group_name))

            scope = {"c": c, "f": f, "m": m, "tag": tag, "group": group}
            if eval(case["expect"], scope):
                found.append(preset)
        answers.append(sorted(found))
    print(json.dumps(answers))


main()
