# Sourced by the build scripts: the compiler cache settings of every build
# folder. The cache lives in ccache's own folder of the user
# (~/.cache/ccache unless CCACHE_DIR says otherwise), so it survives between
# runs and clones on one machine; paths below the checkout are hashed relative
# to it, so that a fresh clone in another folder hits the same entries.
top_for_ccache="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$top_for_ccache"
export CCACHE_NOHASHDIR=1
# Four build folders (release, two sanitizers, fuzzing) and their objects.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
unset top_for_ccache
