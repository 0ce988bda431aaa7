"""Builds the swfilter package with the project's CMake build: the native
module over the host library, and the filter and the pdf writer's module
shipped beside it.

    pip install --no-build-isolation ./python

needs cmake, g++, pybind11-dev, python3-dev and libssl-dev (Debian).
"""
import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def project_version():
    header = open(os.path.join(ROOT, "include", "swfilter", "swfilter.h"), encoding="ascii").read()
    return re.search(r'#define SWFILTER_VERSION_STRING "([^"]+)"', header).group(1)


class BuiltByCMake(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class BuildWithCMake(build_ext):
    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        jobs = os.environ.get("SWFILTER_BUILD_JOBS", "4")
        subprocess.check_call(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                               "-DSWFILTER_BUILD_TESTS=OFF", "-DSWFILTER_HOST_SHARED=OFF",
                               "-DPython3_EXECUTABLE=" + sys.executable])
        subprocess.check_call(["cmake", "--build", build, "-j", jobs, "--target", "swfilter_python_package"])
        built = os.path.join(build, "python", "swfilter")
        module = glob.glob(os.path.join(built, "_swfilter*.so"))
        if len(module) != 1:
            raise RuntimeError("the CMake build made no single _swfilter module in " + built)
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(module[0], target)
        # The filter and the pdf writer's module, which the module loads from beside itself.
        for library in glob.glob(os.path.join(built, "libswfilter.so.*")) + glob.glob(os.path.join(built, "swhost-pdf.so")):
            shutil.copyfile(library, os.path.join(os.path.dirname(target), os.path.basename(library)))


setup(
    name="swfilter",
    version=project_version(),
    description="Read SmartWare II word-processor documents",
    long_description=open(os.path.join(HERE, "README.md"), encoding="utf-8").read(),
    long_description_content_type="text/markdown",
    license="MIT",
    classifiers=["License :: OSI Approved :: MIT License", "Programming Language :: Python :: 3"],
    python_requires=">=3.9",
    packages=["swfilter"],
    package_data={"swfilter": ["py.typed", "_swfilter.pyi"]},
    ext_modules=[BuiltByCMake("swfilter._swfilter")],
    cmdclass={"build_ext": BuildWithCMake},
    zip_safe=False,
)
