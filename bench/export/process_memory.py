"""A process's resident memory as the benchmarks of the real program read it,
the program's process, and the machine's load average they print with their
figures."""
import os


def memory_mb(pid):
    """The resident memory now and its peak since start (or since reset_peak), in MB."""
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0]) / 1024
    return values["VmRSS"], values["VmHWM"]


def reset_peak(pid):
    """Starts the peak anew from the memory resident now, so that a peak read
    later belongs to what ran in between."""
    with open(f"/proc/{pid}/clear_refs", "w") as refs:
        refs.write("5")


def load_average():
    with open("/proc/loadavg") as load:
        return " ".join(load.read().split()[:3])


def program_pid(program):
    """The process of the program at path `program`, its own (the back end runs in it;
    the web content has a process of its own)."""
    program = os.path.realpath(program)
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.path.realpath(f"/proc/{entry}/exe") == program:
                    return int(entry)
            except OSError:
                pass
    raise AssertionError("the program is not running")
