# The particle generators: the generator particle and its processes, the generator bases with
# their render object, and the concrete generators with their readers.
vx_module(vx_sprites_generators
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GenParticle.cpp ${CMAKE_CURRENT_LIST_DIR}/OriginParticle.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_ParticlesObj.cpp ${CMAKE_CURRENT_LIST_DIR}/VX_ParticleGenerator.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_TexParticleGenerator.cpp ${CMAKE_CURRENT_LIST_DIR}/VX_MaskTiles.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_StaticGenerator.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_RadialRays.cpp ${CMAKE_CURRENT_LIST_DIR}/VX_AirBrush.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_FallingStars.cpp ${CMAKE_CURRENT_LIST_DIR}/VX_Firework.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_LightningGN.cpp ${CMAKE_CURRENT_LIST_DIR}/VX_Plant.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_StaticAnimation.cpp
  DEPS vx_player_layer vx_player_resources vx_player_view vx_scene_objects vx_scene_params
       vx_scene_geometry vx_scene_archive vx_d3dx9_effect vx_d3dx9_math vx_d3d9 vx_win32)

# The generators' frames at 1280x720 beside bare GL passes of the same run.
if(VX_BENCHMARKS)
  find_package(benchmark REQUIRED)
  pkg_check_modules(VX_GENERATORS_BENCH_EPOXY REQUIRED IMPORTED_TARGET epoxy)
  add_executable(generators_benchmarks ${PROJECT_SOURCE_DIR}/benchmarks/sprites/generators_benchmark.cpp)
  target_link_libraries(generators_benchmarks PRIVATE vx_options benchmark::benchmark
                        PkgConfig::VX_GENERATORS_BENCH_EPOXY)
  vx_link_modules(generators_benchmarks vx_sprites_generators vx_player_show)
  vx_use_common_res(generators_benchmarks)
endif()
