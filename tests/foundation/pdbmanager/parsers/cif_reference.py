# gemmi's reading of the CIF inputs the tokenizer tests wrote into a folder:
#   <name>.cif  with  <name>.categories (one category per line)  ->  <name>.values
#     lines "category<TAB>row<TAB>column<TAB>value" in file order of the tables, values
#     as gemmi's as_string gives them ('?' and '.' kept as written), line breaks and tabs
#     escaped as \n and \t;
#   <name>.bad  ->  <name>.gemmi: "accepted", or "line N" from gemmi's error message.
# Compressed inputs named in "decompress.txt" are written out first as <name>.cif.
import gzip, os, re, sys
import gemmi

folder = sys.argv[1]
listing = os.path.join(folder, "decompress.txt")
if os.path.exists(listing):
    for line in open(listing):
        source = line.strip()
        if not source:
            continue
        name = os.path.basename(source).replace(".gz", "")
        opener = gzip.open if source.endswith(".gz") else open
        with opener(source, "rb") as data, open(os.path.join(folder, name), "wb") as out:
            out.write(data.read())


def escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def value_text(raw):
    if raw in ("?", "."):
        return raw
    return gemmi.cif.as_string(raw)


for entry in sorted(os.listdir(folder)):
    path = os.path.join(folder, entry)
    if entry.endswith(".categories"):
        stem = entry[: -len(".categories")]
        categories = [c.strip() for c in open(path) if c.strip()]
        doc = gemmi.cif.read(os.path.join(folder, stem + ".cif"))
        lines = []
        for block in doc:
            for category in categories:
                table = block.find_mmcif_category("_" + category + ".")
                if not table.width():
                    continue
                for r, row in enumerate(table):
                    for c in range(table.width()):
                        lines.append("%s\t%d\t%d\t%s" % (category, r, c, escape(value_text(row[c]))))
        with open(os.path.join(folder, stem + ".values"), "w") as out:
            out.write("\n".join(lines) + ("\n" if lines else ""))
    elif entry.endswith(".bad"):
        stem = entry[: -len(".bad")]
        try:
            gemmi.cif.read_string(open(path, "rb").read().decode("latin-1"))
            result = "accepted"
        except Exception as failure:
            match = re.search(r"string:(\d+)", str(failure))
            result = "line " + match.group(1) if match else "error " + str(failure)
        with open(os.path.join(folder, stem + ".gemmi"), "w") as out:
            out.write(result + "\n")
