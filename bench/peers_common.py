"""Helpers the bench/peers_<engine>.py modules share."""
import os


def write_script(work, name, text):
    """Writes text to work/name; answers the file's path."""
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def orvane_module_dir(zolv):
    """The python folder of the build that holds zolv, where the orvane module
    is built; None when that build has no orvane module."""
    module_dir = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(zolv))), "python")
    return module_dir if os.path.isdir(os.path.join(module_dir, "orvane")) else None
