"""./kx's program (the launcher ./kx finds Python 3 and runs this)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from kxtool import cli  # noqa: E402

sys.exit(cli.main(sys.argv[1:]))
