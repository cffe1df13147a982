# The installed names and places, every one derived from VELQOR_ROOT. Programs read them from
# the generated header printchain/paths.h, the layout script from its generated copy; nothing
# else spells them. The device-file build of releaseadmin keeps its password outside the root,
# where that build has always kept it.
set(VELQOR_BIN "${VELQOR_ROOT}/bin")
set(VELQOR_USB_DIR "${VELQOR_BIN}/usb")
set(VELQOR_NET_DIR "${VELQOR_BIN}/net")
set(VELQOR_USB_SPOOL "${VELQOR_BIN}/tmp/printfiles")
set(VELQOR_NET_SPOOL "${VELQOR_BIN}/tmp/printfiles_n")
set(VELQOR_CONVERTER_MARKER "pagepack")
set(VELQOR_USB_PRINT_LOG "${VELQOR_USB_DIR}/tb7350d_print_log")
set(VELQOR_NET_PRINT_LOG "${VELQOR_NET_DIR}/tb7350dn_print_log")
set(VELQOR_USB_WATERMARK_SUFFIX "_d.bmp")
set(VELQOR_NET_WATERMARK_SUFFIX "_dn.bmp")
set(VELQOR_PASSWORD_DIR "${VELQOR_USB_DIR}/.ad")
set(VELQOR_PASSWORD_FILE "${VELQOR_PASSWORD_DIR}/.ppds_d")
set(VELQOR_LP_PASSWORD_DIR "/usr/lib/qiro/.ad")
set(VELQOR_LP_PASSWORD_FILE "${VELQOR_LP_PASSWORD_DIR}/.ppds")
