"""Report text that two runs of one estimation need not share."""


def without_clock(report):
    """The lines of a report apart from those that read the clock: the title's
    date and time and the elapsed times."""
    return [line for line in report.split("\n")
            if "Computation (" not in line and "elapsed time" not in line]
