# Options every target is built with.
#
# The core's results are defined to the bit by 64-bit IEEE arithmetic in a fixed evaluation order,
# so nothing may reassociate, contract into FMA or evaluate in x87 excess precision.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    # 32-bit x86: SSE2 arithmetic instead of the x87 stack.
    add_compile_options(-msse2 -mfpmath=sse)
endif()

if(TOVRANE_SANITIZE)
    add_compile_options(-fsanitize=${TOVRANE_SANITIZE} -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${TOVRANE_SANITIZE})
endif()
