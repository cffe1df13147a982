# The installed names and places, every one derived from VELQOR_ROOT. Programs read them from
# the generated header printchain/paths.h, the layout script from its generated copy; nothing
# else spells them.
#
# What the package ships (programs, templates) lies below VELQOR_ROOT; what the programs write
# (spool folders, print logs, password files, watermark results) lies below VELQOR_VAR, the
# place FHS 3.0 gives the variable data of an /opt package (/var/opt/<same subfolder>). The
# places the first release used under bin/ stay as links to the new ones (VELQOR_OLD_*), for
# outside converters and scripts that name them.
set(VELQOR_BIN "${VELQOR_ROOT}/bin")
set(VELQOR_USB_DIR "${VELQOR_BIN}/usb")
set(VELQOR_NET_DIR "${VELQOR_BIN}/net")
set(VELQOR_TEMPLATE_DIR "${VELQOR_ROOT}/templates")
set(VELQOR_VAR "/var${VELQOR_ROOT}")
set(VELQOR_USB_SPOOL "${VELQOR_VAR}/usb")
set(VELQOR_NET_SPOOL "${VELQOR_VAR}/net")
set(VELQOR_CONVERTER_MARKER "pagepack")
set(VELQOR_LOG_DIR "${VELQOR_VAR}/log")
set(VELQOR_USB_PRINT_LOG "${VELQOR_LOG_DIR}/tb7350d_print_log")
set(VELQOR_NET_PRINT_LOG "${VELQOR_LOG_DIR}/tb7350dn_print_log")
set(VELQOR_WATERMARK_DIR "${VELQOR_VAR}/watermark")
set(VELQOR_USB_WATERMARK_SUFFIX "_d.bmp")
set(VELQOR_NET_WATERMARK_SUFFIX "_dn.bmp")
# Both builds of releaseadmin keep their password files in one folder, under their own names.
set(VELQOR_PASSWORD_DIR "${VELQOR_VAR}/admin")
set(VELQOR_PASSWORD_FILE "${VELQOR_PASSWORD_DIR}/.ppds_d")
set(VELQOR_LP_PASSWORD_DIR "${VELQOR_PASSWORD_DIR}")
set(VELQOR_LP_PASSWORD_FILE "${VELQOR_LP_PASSWORD_DIR}/.ppds")

# The first release's places, now links: spool folders, print logs, password folders (the
# device-file build's was outside the root), watermark results.
set(VELQOR_OLD_USB_SPOOL "${VELQOR_BIN}/tmp/printfiles")
set(VELQOR_OLD_NET_SPOOL "${VELQOR_BIN}/tmp/printfiles_n")
set(VELQOR_OLD_USB_PRINT_LOG "${VELQOR_USB_DIR}/tb7350d_print_log")
set(VELQOR_OLD_NET_PRINT_LOG "${VELQOR_NET_DIR}/tb7350dn_print_log")
set(VELQOR_OLD_PASSWORD_DIR "${VELQOR_USB_DIR}/.ad")
set(VELQOR_OLD_LP_PASSWORD_DIR "/usr/lib/qiro/.ad")

# Page paths travel to the filter in 70-byte slots: a spool folder, the converter's own job
# folder in it (mkdtemp, "XXXXXX/") and the longest plane name ("outredelsejbg" N ".jbg") must
# fit, which leaves a spool folder 31 bytes with its '/'.
foreach(spool IN ITEMS "${VELQOR_USB_SPOOL}/" "${VELQOR_NET_SPOOL}/")
  string(LENGTH "${spool}" _length)
  if(_length GREATER 31)
    message(FATAL_ERROR "spool folder ${spool} is ${_length} bytes; page paths allow 31 (VELQOR_ROOT too long)")
  endif()
endforeach()
