# gemmi's reading of Debian's biopython test structures, under the readers' grouping rules:
# the first model, chains by their author's names (auth_asym_id of mmCIF, as gemmi names
# chains), a new residue
# whenever a chain's sequence number or insertion code changes in file order (gemmi keeps
# the file order within a chain).
# For each source named in "structures.txt" the decompressed file and <name>.ref:
#   atoms N / chains N / residues N / names a b ... (the chains' names, at most two
#   characters, sorted) / bond s1 n1 s2 n2 (struct_conn) / atom serial x y z
import gzip, os, sys
import gemmi

folder = sys.argv[1]
for line in open(os.path.join(folder, "structures.txt")):
    source = line.strip()
    if not source:
        continue
    name = os.path.basename(source).replace(".gz", "")
    opener = gzip.open if source.endswith(".gz") else open
    target = os.path.join(folder, name)
    with opener(source, "rb") as data, open(target, "wb") as out:
        out.write(data.read())
    cif = name.endswith(".cif")
    st = gemmi.read_structure(target)
    model = st[0]
    atoms = []
    for chain in model:
        for residue in chain:
            key = chain.name
            for atom in residue:
                atoms.append((atom.serial, key, residue.seqid.num, residue.seqid.icode, atom.pos))
    last = {}
    residues = 0
    for serial, key, number, icode, pos in atoms:
        if last.get(key) != (number, icode):
            residues += 1
            last[key] = (number, icode)
    with open(os.path.join(folder, name + ".ref"), "w") as out:
        out.write("atoms %d\nchains %d\nresidues %d\n" % (len(atoms), len(last), residues))
        out.write("names %s\n" % " ".join(sorted({key[:2] for key in last})))
        if cif:
            for connection in st.connections:
                p1, p2 = connection.partner1, connection.partner2
                out.write("bond %d %s %d %s\n" % (p1.res_id.seqid.num, p1.atom_name,
                                                  p2.res_id.seqid.num, p2.atom_name))
        for serial, key, number, icode, pos in atoms:
            out.write("atom %d %.4f %.4f %.4f\n" % (serial, pos.x, pos.y, pos.z))
