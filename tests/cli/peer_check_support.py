"""What the tests that check zolv's files against a peer library share."""
import csv
import sys


def write_points(path, header, case_numbers, points):
    """Writes a data file: the header line, then each case's number and coordinates."""
    with open(path, "w") as f:
        f.write(header + "\n")
        for number, p in zip(case_numbers, points):
            f.write("%d,%s\n" % (number, ",".join(repr(float(v)) for v in p)))


def read_csv(path):
    """The header and the rows of a CSV file."""
    with open(path) as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def finish(failures):
    """Prints every failure and exits, non-zero when there is any."""
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)
