# The desktop entries the build ships register a sign-in provider's callback scheme only where the
# build has that provider's real client id: a placeholder's scheme would claim links nobody sends.
#   cmake -DSOURCE_DIR=… -DSHIPPED_ENTRY=… -DCLIENT_ID=… -P DesktopEntrySchemes.cmake

function(expect_mime_types what actual expected)
    if(NOT actual STREQUAL expected)
        message(SEND_ERROR "${what}:\n  got      ${actual}\n  expected ${expected}")
    endif()
endfunction()

set(placeholder "000000000000-00000000000000000000000000000000.apps.googleusercontent.com")
set(real "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com")
set(own "x-scheme-handler/murlowe;")
set(google "x-scheme-handler/com.googleusercontent.apps.123456789012-abcdefghijklmnopqrstuvwxyz012345;")

# The entry this build ships (the package's and the archive's).
if(CLIENT_ID STREQUAL placeholder)
    set(built "MimeType=${own}")
else()
    string(REGEX REPLACE "^(.*)\\.apps\\.googleusercontent\\.com$" "com.googleusercontent.apps.\\1" reversed
           "${CLIENT_ID}")
    set(built "MimeType=${own}x-scheme-handler/${reversed};")
endif()
file(READ "${SHIPPED_ENTRY}" entry)
string(REGEX MATCH "MimeType=[^\n]*" shipped "${entry}")
expect_mime_types("${SHIPPED_ENTRY} (client id ${CLIENT_ID})" "${shipped}" "${built}")

include("${SOURCE_DIR}/cmake/DesktopEntry.cmake")
murlowe_desktop_mime_types(types "${placeholder}")
expect_mime_types("the placeholder client id" "${types}" "${own}")
murlowe_desktop_mime_types(types "")
expect_mime_types("no client id" "${types}" "${own}")
murlowe_desktop_mime_types(types "${real}")
expect_mime_types("a real client id" "${types}" "${own}${google}")
