#!/usr/bin/env python3
"""Checks the tools' English catalogues from the files themselves: every entry finished and
current (no unfinished, obsolete or vanished ones), its English free of Chinese characters and
carrying the same %1..%9 placeholders as its Chinese source.
   check_catalogues.py FILE.ts..."""
import re
import sys
import xml.etree.ElementTree as ET

CJK = re.compile('[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]')
PLACEHOLDER = re.compile(r'%[1-9]')


def faults(path):
    root = ET.parse(path).getroot()
    if not (root.get('language') or '').startswith('en'):
        yield f'{path}: language is {root.get("language")!r}, not English'
    for context in root.iter('context'):
        name = context.findtext('name')
        for message in context.iter('message'):
            source = message.findtext('source') or ''
            translation = message.find('translation')
            where = f'{path}: {name}: {source!r}'
            kind = translation.get('type') if translation is not None else 'missing'
            if kind is not None:
                yield f'{where}: {kind}'
                continue
            english = translation.text or ''
            if not english.strip():
                yield f'{where}: empty translation'
            if CJK.search(english):
                yield f'{where}: Chinese in the English {english!r}'
            if sorted(PLACEHOLDER.findall(english)) != sorted(PLACEHOLDER.findall(source)):
                yield f'{where}: placeholders differ in {english!r}'


def main(paths):
    found = [fault for path in paths for fault in faults(path)]
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
