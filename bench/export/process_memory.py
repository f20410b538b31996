"""A process's resident memory as the page-export benchmarks read it, and the
machine's load average they print with their figures."""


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
