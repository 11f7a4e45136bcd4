"""Builds one of the bench programs that link the data and core libraries of a build."""
import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build_data_program(name, build, work):
    """Compiles bench/<name>.cpp against BUILD's libraries into WORK; returns the program's path."""
    program = os.path.join(work, name)
    subprocess.run(
        ["c++", "-std=c++20", "-O2", "-I", os.path.join(ROOT, "src"),
         os.path.join(ROOT, "bench", name + ".cpp"),
         os.path.join(build, "src", "libzv_data.a"), os.path.join(build, "src", "libzv_core.a"),
         "-larchive", "-lcurl", "-pthread", "-o", program],
        check=True)
    return program
