# base-root.sh: the bare Debian 12 root that the package tests start from (sourced).
#   base_root   sets VELQOR_CACHE (default /var/cache/velqor-fresh-root) and base, the root as a
#               gzipped tar (what piuparts --basetgz takes), made with mmdebstrap when absent or
#               older than a week, so that it follows Debian's point releases
base_root() {
  VELQOR_CACHE=${VELQOR_CACHE:-/var/cache/velqor-fresh-root}
  base=$VELQOR_CACHE/bookworm-apt.tar.gz
  mkdir -p "$VELQOR_CACHE/archives/partial"
  if [ ! -s "$base" ] || [ -n "$(find "$base" -mtime +7)" ]; then
    echo "=== mmdebstrap --variant=apt bookworm"
    mmdebstrap --quiet --variant=apt bookworm "$VELQOR_CACHE/bookworm-apt.part.tar.gz"
    mv "$VELQOR_CACHE/bookworm-apt.part.tar.gz" "$base"
  fi
}
