import os
import sys

# The test command puts the freshly built module first on sys.path
# (PYTHONPATH=build/python); an installed copy works the same way.
BUILD_DIR = os.path.join(os.path.dirname(__file__), "..", "..", "build", "python")
if os.path.isdir(BUILD_DIR) and os.path.abspath(BUILD_DIR) not in map(os.path.abspath, sys.path):
    sys.path.insert(0, os.path.abspath(BUILD_DIR))
