"""Prints the entry names of a ZIP archive, one a line, then "ok" when every entry's
bytes equal the file of the same position among the arguments."""
import sys
import zipfile


def main():
    with zipfile.ZipFile(sys.argv[1]) as archive:
        names = archive.namelist()
        for name in names:
            print(name)
        expected = sys.argv[2:]
        same = len(expected) == len(names)
        for name, path in zip(names, expected):
            with open(path, "rb") as f:
                same = same and archive.read(name) == f.read()
        print("ok" if same else "different")


if __name__ == "__main__":
    main()
