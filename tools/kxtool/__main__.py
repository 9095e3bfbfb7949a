"""./kx's program (the launcher ./kx finds Python 3 and runs this)."""
import os
import sys

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(root, "tools"))
# The compiled modules are kept in the build folder, whatever the
# environment says: a program that CTest starts hundreds of times
# should not compile them each time.
sys.dont_write_bytecode = False
sys.pycache_prefix = os.path.join(root, "build", "pycache")
from kxtool import cli  # noqa: E402

sys.exit(cli.main(sys.argv[1:]))
