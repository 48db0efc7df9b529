"""Running an estimation: the report stream, cancelling by KeyboardInterrupt or
Ctrl-C, the GIL, and engine failures."""

import os
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import orvane
from report_lines import without_clock


@pytest.fixture(scope="module")
def big():
    """Cases on which a full k-means run takes far longer than one pass."""
    return np.random.default_rng(3).normal(size=(4000, 6))


# Enough work that a run which ignored the cancel would take half a minute or
# more; one thread, so that the engine's speed-ups on many cores do not shorten it.
LONG_RUN = dict(min_groups=2, max_groups=30, replications=100, threads=1)


def test_pieces_stream_the_report_in_order(iris):
    pieces = []
    result = orvane.kmeans(iris, max_groups=3, replications=3,
                           on_message=lambda text, fraction: pieces.append((text, fraction)))
    assert "".join(text for text, _ in pieces) == result.report
    fractions = [f for _, f in pieces]
    assert fractions[0] == 0.0 and fractions[-1] == 1.0
    assert fractions == sorted(fractions)
    assert pieces[-1][0].lstrip().startswith("Tabulation of 2 group vs. 3 group solutions")


def test_keyboard_interrupt_from_the_callback_cancels_the_run(iris, big):
    calls = []

    def interrupt(text, fraction):
        calls.append(text)
        if len(calls) == 2:
            raise KeyboardInterrupt

    began = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        orvane.kmeans(big, on_message=interrupt, **LONG_RUN)
    assert time.monotonic() - began < 5.0
    assert len(calls) == 2  # never called again once it raised
    # The module and the interpreter carry on as before.
    assert without_clock(orvane.kmeans(iris, max_groups=3).report) == without_clock(
        orvane.kmeans(iris, max_groups=3).report)


def test_other_exceptions_from_the_callback_come_through(iris):
    class Stop(Exception):
        pass

    def fail(text, fraction):
        raise Stop("from the callback")

    with pytest.raises(Stop, match="from the callback"):
        orvane.hierarchical(iris, on_message=fail)


SIGINT_SCRIPT = textwrap.dedent("""
    import os, signal, threading, time
    import numpy as np
    import orvane

    X = np.random.default_rng(3).normal(size=(4000, 6))
    started = threading.Event()
    pieces = []

    def on_message(text, fraction):
        pieces.append(text)
        started.set()

    def press_ctrl_c():
        started.wait()
        os.kill(os.getpid(), signal.SIGINT)

    threading.Thread(target=press_ctrl_c).start()
    began = time.monotonic()
    try:
        orvane.kmeans(X, min_groups=2, max_groups=30, replications=100, threads=1,
                      on_message=on_message)
        print("completed")
    except KeyboardInterrupt:
        print("interrupted after %.1f s" % (time.monotonic() - began))
    report = "".join(pieces)
    print("cancel message sent:", "*Canceled by user" in report)
    print("tabulation sent:", "Tabulation of" in report)
    print("still works:", orvane.kmeans(X[:50], max_groups=3).ks)
    # The interpreter's own Ctrl-C handling is back in place.
    try:
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(5)
        print("no KeyboardInterrupt")
    except KeyboardInterrupt:
        print("handler restored")
""")


def test_ctrl_c_cancels_at_the_next_poll_and_the_interpreter_survives():
    done = subprocess.run([sys.executable, "-c", SIGINT_SCRIPT], capture_output=True, text=True,
                          timeout=60, env=os.environ)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].startswith("interrupted after ")
    assert float(lines[0].split()[2]) < 5.0
    assert lines[1:] == ["cancel message sent: True", "tabulation sent: False",
                         "still works: [2, 3]", "handler restored"]


BLOCKING_CALLBACK_SCRIPT = textwrap.dedent("""
    import os, signal, sys, threading, time
    import numpy as np
    import orvane

    X = np.random.default_rng(3).normal(size=(200, 3))
    for block in (lambda: time.sleep(30), lambda: sys.stdin.readline(), input):
        started = threading.Event()

        def on_message(text, fraction):
            started.set()
            block()

        def press_ctrl_c():
            started.wait()
            time.sleep(0.2)
            os.kill(os.getpid(), signal.SIGINT)

        threading.Thread(target=press_ctrl_c).start()
        began = time.monotonic()
        try:
            orvane.kmeans(X, max_groups=3, on_message=on_message)
            print("completed")
        except KeyboardInterrupt:
            print("interrupted after %.1f s" % (time.monotonic() - began))
""")


def test_ctrl_c_raises_inside_a_callback_that_blocks():
    # Sleeping, or waiting for a line of input that never comes: the callback
    # runs under the interpreter's own Ctrl-C handling.
    # Standard input stays open, and empty, until the script has ended.
    with subprocess.Popen([sys.executable, "-c", BLOCKING_CALLBACK_SCRIPT], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          env=os.environ) as script:
        watchdog = threading.Timer(60, script.kill)
        watchdog.start()
        try:
            out = script.stdout.read()
            assert script.wait() == 0, script.stderr.read()
        finally:
            watchdog.cancel()
            script.kill()
    lines = out.splitlines()
    assert len(lines) == 3, out
    for line in lines:
        assert line.startswith("interrupted after "), line
        assert float(line.split()[2]) < 2.0


OTHER_THREAD_SCRIPT = textwrap.dedent("""
    import os, signal, threading
    import numpy as np
    import orvane

    X = np.random.default_rng(3).normal(size=(200, 3))
    worker_started, main_done = threading.Event(), threading.Event()
    outcome = []

    def hold(text, fraction):
        # The worker's run stays open until the main thread's run has ended.
        worker_started.set()
        main_done.wait()

    def work():
        try:
            outcome.append(orvane.kmeans(X, max_groups=3, on_message=hold).ks)
        except BaseException as e:
            outcome.append(type(e).__name__)

    worker = threading.Thread(target=work)
    worker.start()
    worker_started.wait()
    try:
        orvane.kmeans(X, max_groups=3,
                      on_message=lambda text, fraction: os.kill(os.getpid(), signal.SIGINT))
        print("main: completed")
    except KeyboardInterrupt:
        print("main: KeyboardInterrupt")
    main_done.set()
    worker.join()
    print("worker:", outcome[0])
""")


def test_ctrl_c_leaves_an_estimation_on_another_thread_alone():
    # As for Python code, Ctrl-C interrupts the main thread only.
    done = subprocess.run([sys.executable, "-c", OTHER_THREAD_SCRIPT], capture_output=True,
                          text=True, timeout=60, env=os.environ)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["main: KeyboardInterrupt", "worker: [2, 3]"]


def test_the_gil_is_released_while_the_engine_works(big):
    finished = threading.Event()
    took = []

    def estimate():
        began = time.monotonic()
        orvane.kmeans(big, max_groups=12, replications=16, threads=1)
        took.append(time.monotonic() - began)
        finished.set()

    worker = threading.Thread(target=estimate)
    last = time.monotonic()
    stalled = 0.0
    worker.start()
    while not finished.is_set():
        now = time.monotonic()
        # A busy machine deschedules this thread now and then; only the time
        # spent in long stalls counts, and they add up to the whole estimation
        # only when the GIL is held for it.
        if now - last > 0.02:
            stalled += now - last
        last = now
    worker.join()
    assert stalled < took[0] / 2


def test_engine_failures_raise_engine_error_with_message_and_code(iris):
    # Every case in the same group of every base solution: no consensus
    # replication can fill two groups.
    same = np.zeros((len(iris), 2), dtype=int)
    with pytest.raises(orvane.EngineError) as raised:
        orvane.ensemble(iris, max_groups=2, custom_ensemble=(same, [2, 3]))
    assert raised.value.message == "Could not find a solution with minimum membership."
    assert raised.value.code == orvane.E_FAIL == -0x7FFFBFFB
    assert str(raised.value) == raised.value.message
