"""Builds one of the bench programs that link the data and core libraries of a build."""
import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build_data_program(name, build, work, libraries=("data", "core")):
    """Compiles bench/<name>.cpp against BUILD's LIBRARIES (each before those it uses) into WORK;
    returns the program's path."""
    program = os.path.join(work, name)
    subprocess.run(
        ["c++", "-std=c++20", "-O2", "-I", os.path.join(ROOT, "src"),
         os.path.join(ROOT, "bench", name + ".cpp"),
         *[os.path.join(build, "src", f"libzv_{lib}.a") for lib in libraries],
         "-larchive", "-lcurl", "-pthread", "-o", program],
        check=True)
    return program
