# The generator particle, its processes, the generator clocks and emission, the generators'
# births from the show's allowance, and the generator records, without a device.
vx_test(sprites_generators_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/generators_core_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/generators_archive_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/generators_tiles_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/generators_allowance_test.cpp
  MODULES vx_sprites_generators)

# The generators on the offscreen device: what they write into their batches and what their
# masks and composites draw through the real layer.
vx_test(sprites_generators_pixel_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/generators_rays_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/generators_airbrush_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/generators_stars_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/generators_firework_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/generators_lightning_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/generators_direct_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/generators_animation_test.cpp
  MODULES vx_sprites_generators vx_player_show)
vx_use_common_res(sprites_generators_pixel_tests)

# A scene per generator played by the saver application headless, and by the program under X.
vx_test(sprites_generators_app_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/generators_app_test.cpp
  MODULES vx_sprites_generators vx_test_support)
vx_use_common_res(sprites_generators_app_tests)
vx_x11_program_test(sprites_generators_program_x11_tests
  ${CMAKE_CURRENT_LIST_DIR}/generators_program_x11_test.cpp
  MODULES vx_sprites_generators)
