# Deployment settings. Tarnivel has no configuration file: what a bank sets for its customers is
# fixed when the assistant is built. None of these is a secret.

# Host of the download server. Our own builds use a name under the reserved ".invalid" domain, so
# that no default build, test or demo ever sends traffic off the machine.
set(TARNIVEL_CATALOGUE_HOST "downloads.tarnivel.invalid" CACHE STRING
    "Host of the bank's download server that serves the component catalogue")
set(TARNIVEL_CATALOGUE_PATH "/qoxaFilesDownload/item_Deroda_mac.txt" CACHE STRING
    "Path of the component catalogue on the download server")
set(TARNIVEL_CATALOGUE_URL "https://${TARNIVEL_CATALOGUE_HOST}${TARNIVEL_CATALOGUE_PATH}" CACHE STRING
    "Built-in catalogue URL (the settings row configurl replaces it at run time)")

# The catalogue's RSA private key: a DER PKCS#1 RSAPrivateKey, deployed beside the page.
set(TARNIVEL_CATALOGUE_KEY_FILE "catalogue-key.der" CACHE STRING
    "File name of the catalogue private key inside the resources folder")

# The bank's Ed25519 public key that checks the catalogue's signature: SubjectPublicKeyInfo PEM,
# deployed beside the catalogue key. Where it is present, only signed catalogues are read and the
# privileged side installs only packages that a signed catalogue lists.
set(TARNIVEL_CATALOGUE_SIGNING_KEY_FILE "catalogue-signing.pem" CACHE STRING
    "File name of the catalogue signing public key inside the resources folder")

# The package installer that the privileged helper runs for component packages.
set(TARNIVEL_PACKAGE_INSTALLER "/usr/bin/dpkg" CACHE FILEPATH "Package installer tool")
# The assistant's own Debian package, removed by the uninstall command.
set(TARNIVEL_PACKAGE_NAME "tarnivel" CACHE STRING "Name of the assistant's own Debian package")

# The installed executable that self-update compares with the catalogue; "{local}" stands for the
# catalogue entry's local name ("Tarnivel").
set(TARNIVEL_INSTALLED_EXECUTABLE "/usr/lib/tarnivel/{local}" CACHE STRING
    "Installed assistant executable examined by the update check")

# The largest package body a download accepts, in MiB: a larger announced length fails at once,
# a body that grows past it is cut off. Bodies are written to disk as they arrive, so this bounds
# the disk a download may take, not memory.
set(TARNIVEL_DOWNLOAD_LIMIT_MIB "2048" CACHE STRING
    "Largest component or update package a download accepts, in MiB")
if(NOT TARNIVEL_DOWNLOAD_LIMIT_MIB MATCHES "^[1-9][0-9]*$" OR TARNIVEL_DOWNLOAD_LIMIT_MIB GREATER 1048576)
  message(FATAL_ERROR "TARNIVEL_DOWNLOAD_LIMIT_MIB must be a whole number of MiB from 1 to 1048576")
endif()

set(TARNIVEL_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file(${PROJECT_SOURCE_DIR}/cmake/deployment.h.in
               ${TARNIVEL_GENERATED_DIR}/tarnivel/deployment.h @ONLY)
