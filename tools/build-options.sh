# SPDX-License-Identifier: BSD-2-Clause
# Sourced by tools/test and tools/demo: their shared options.
#   -j N, -jN, --jobs N, --jobs=N   parallel jobs for the build (and ctest);
#                                   else $DOVU_JOBS, else the number of cores
#   -DNAME=VALUE                    passed on to cmake (repeatable)
# parse_build_options sets `jobs`, `cmake_options` and `operands` (the other
# arguments, in order); a bad option prints one line and exits 2.

build_usage_error() {
    echo "$program: $*" >&2
    echo "usage: $usage (--help for more)" >&2
    exit 2
}

check_jobs() {  # VALUE WHERE
    case $1 in
        '' | *[!0-9]* | 0*) build_usage_error "$2 takes a positive whole number of jobs, not '$1'" ;;
    esac
}

parse_build_options() {
    jobs=
    cmake_options=()
    operands=()
    while [ $# -gt 0 ]; do
        case $1 in
            -h | --help) show_help; exit 0 ;;
            -j | --jobs)
                [ $# -ge 2 ] || build_usage_error "$1 needs a number of jobs"
                check_jobs "$2" "$1"; jobs=$2; shift 2 ;;
            --jobs=*) check_jobs "${1#--jobs=}" --jobs; jobs=${1#--jobs=}; shift ;;
            -j*) check_jobs "${1#-j}" -j; jobs=${1#-j}; shift ;;
            -D?*) cmake_options+=("$1"); shift ;;
            --) shift; operands+=("$@"); break ;;
            -?*) build_usage_error "unknown option $1" ;;
            *) operands+=("$1"); shift ;;
        esac
    done
    if [ -z "$jobs" ]; then
        if [ -n "${DOVU_JOBS:-}" ]; then
            check_jobs "$DOVU_JOBS" DOVU_JOBS
            jobs=$DOVU_JOBS
        else
            jobs=$(nproc)
        fi
    fi
}
